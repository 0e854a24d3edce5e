// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check's findings from a scan, for the check and the repair alike.
#include "RecoveryCheck.h"
#include "SliceScan.h"

namespace kestrix {

RecoveryCheck checkFromScan(const RecoverySet& set, const SetScan& scan);

} // namespace kestrix
