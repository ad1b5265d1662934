target_sources(orvikcore PRIVATE
  mainwindow.cpp mainwindow.h
)
