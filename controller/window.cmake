target_sources(orvikcore PRIVATE
  mainwindow.cpp mainwindow.h
  devicelink.cpp devicelink.h
  replyrule.cpp replyrule.h
  options.cpp options.h
  payloadtext.cpp payloadtext.h
  inifile.cpp inifile.h
  livedata.h
  liveview.cpp liveview.h
  recordcopies.h
  recordrules.cpp recordrules.h
  savingtick.cpp savingtick.h
  timeslots.cpp timeslots.h
  editgate.cpp editgate.h
)
target_sources(orvikcore PRIVATE
  mainwindow_connection.cpp
  mainwindow_state.cpp
  mainwindow_ini.cpp
  mainwindow_dispatcher.cpp
  mainwindow_live.cpp
  mainwindow_records.cpp
  mainwindow_history.cpp
  historychain.cpp historychain.h
  settingsfile.cpp settingsfile.h
  mainwindow_settings.cpp
  mainwindow_network.cpp
  mainwindow_clock.cpp
  mainwindow_service.cpp
  mainwindow_firmware.cpp
  mainwindow_dialogs.cpp
)

# The maker's website opened by the information page's button.
set(ORVIK_WEBSITE_URL "https://www.orvik.example/" CACHE STRING "Website opened by the information page")
target_compile_definitions(orvikcore PRIVATE "ORVIK_WEBSITE_URL=\"${ORVIK_WEBSITE_URL}\"")
