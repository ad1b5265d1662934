target_sources(orvikcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ctcplineedit.cpp ${CMAKE_CURRENT_LIST_DIR}/ctcplineedit.h
)
