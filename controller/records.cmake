target_sources(orvikcore PRIVATE
  devicecommand.h
  unitrecords.cpp unitrecords.h
  crc8.cpp crc8.h
)
