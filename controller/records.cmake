target_sources(orvikcore PRIVATE
  unitrecords.cpp unitrecords.h
  crc8.cpp crc8.h
)
