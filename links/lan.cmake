target_sources(orvikcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ctcpclient.cpp ${CMAKE_CURRENT_LIST_DIR}/ctcpclient.h
  ${CMAKE_CURRENT_LIST_DIR}/ctcplineedit.cpp ${CMAKE_CURRENT_LIST_DIR}/ctcplineedit.h
  ${CMAKE_CURRENT_LIST_DIR}/udpbroadcast.cpp ${CMAKE_CURRENT_LIST_DIR}/udpbroadcast.h
)
