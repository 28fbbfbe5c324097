// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The lookup's failures are logged here at warning level, one line each; it is quiet otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcLookup)
