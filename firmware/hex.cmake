target_sources(orvikcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cintelhex.h
  ${CMAKE_CURRENT_LIST_DIR}/cintelhex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fwinfo.h
  ${CMAKE_CURRENT_LIST_DIR}/fwinfo.cpp)
