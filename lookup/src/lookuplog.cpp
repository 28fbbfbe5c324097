#include "lookuplog.h"

Q_LOGGING_CATEGORY(lcLookup, "spindeck.lookup", QtWarningMsg)
