#include "firmware/cbootloader.h"

cBootloader::cBootloader(QObject *parent)
    : QObject(parent)
{
}

cBootloader::~cBootloader() = default;
