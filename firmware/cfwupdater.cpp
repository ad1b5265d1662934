#include "firmware/cfwupdater.h"

cFwUpdater::cFwUpdater(QObject *parent)
    : QObject(parent)
{
}

cFwUpdater::~cFwUpdater() = default;
