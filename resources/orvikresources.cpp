/*
 * Registers the compiled-in resource bundles named orvik and orvikicons.
 */
#include "resources/orvikresources.h"

#include <QtGlobal>

void OrvikInitResources()
{
    // Each argument is the bundle's base name, written bare, not as a string.
    Q_INIT_RESOURCE(orvik);
    Q_INIT_RESOURCE(orvikicons);
}
