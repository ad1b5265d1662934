/*
 * Sets each flag only when an argument equals its switch exactly; case matters.
 */
#include "controller/options.h"

Options Options::parse(const QStringList &arguments)
{
    Options o;
    o.debug = arguments.contains(QStringLiteral("-debug"), Qt::CaseSensitive);
    o.cal = arguments.contains(QStringLiteral("-cal"), Qt::CaseSensitive);
    return o;
}
