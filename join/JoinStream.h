// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A join into an open descriptor (standard output, a pipe): the pieces'
// bytes in order and nothing else. What is written cannot be taken back, so
// the pieces are first verified against the set's check data when it has
// any; without, the bytes flow as they are read and a fault found later
// fails the join after some were written. No Qt.
#include "JoinPieces.h"

namespace kestrix {

// Verifies the rows the plan reads against the plan's checksums or the
// request's foreign check (Refusal naming those that differ, nothing
// written, when one does), then joins them through `output` as joinPieces
// does with outputDescriptor, each piece checked again as it goes: a short
// piece, a read error or a digest changed since fails it after what was
// written. `output` is not closed. The plan is checkJoin's for the request
// with outputDescriptor set.
JoinResult joinToDescriptor(const JoinRequest& request, const JoinPlan& plan, int output,
                            OperationObserver* observer = nullptr);

} // namespace kestrix
