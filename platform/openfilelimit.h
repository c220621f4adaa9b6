#pragma once
// The soft limit of open descriptors raised to the hard one: a relay holds two per
// connection, and a few hundred clients would otherwise meet the usual 1024.
// The limit afterwards (0 when it could not be read).
long RaiseOpenFileLimit();
