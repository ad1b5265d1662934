target_sources(orvikcore PRIVATE
  cbootloader.cpp cbootloader.h
  cfwupdater.cpp cfwupdater.h
)
