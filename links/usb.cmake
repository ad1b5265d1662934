# USB HID links: one transport shared by the application and mkII bootloader links.
target_sources(orvikcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/usbtransport.h
  ${CMAKE_CURRENT_LIST_DIR}/usbtransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capplication.h
  ${CMAKE_CURRENT_LIST_DIR}/capplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cbootloadermkii.h
  ${CMAKE_CURRENT_LIST_DIR}/cbootloadermkii.cpp
)
