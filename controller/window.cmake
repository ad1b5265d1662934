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
  savingtick.cpp savingtick.h
  timeslots.cpp timeslots.h
)
