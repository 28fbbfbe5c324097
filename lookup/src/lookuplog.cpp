// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookuplog.h"

Q_LOGGING_CATEGORY(lcLookup, "spindeck.lookup", QtWarningMsg)
