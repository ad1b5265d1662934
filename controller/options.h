#pragma once

#include <QStringList>

// Command-line options: whole arguments, case-sensitive.
struct Options
{
    bool debug = false; // "-debug": debugging controls, language selector
    bool cal = false;   // "-cal": service groups

    static Options parse(const QStringList &arguments);
};
