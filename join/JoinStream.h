#pragma once
// A join into an open descriptor (standard output, a pipe): the pieces'
// bytes in order and nothing else. What is written cannot be taken back, so
// the pieces are first verified against the set's check data when it has
// any; without, the bytes flow as they are read and a fault found later
// fails the join after some were written. No Qt.
#include "JoinPieces.h"

namespace kestrix {

// Verifies the rows the plan reads against the plan's checksums or the
// request's foreign check (Refusal with the verification's report, nothing
// written, when one differs), then writes their bytes, the first piece's
// header left out, to `output`, each piece checked again as it goes (its
// listed size, its digest). A short piece, a read error or a digest that
// changed since throws after what was written. `output` is not closed.
JoinResult joinToDescriptor(const JoinRequest& request, const JoinPlan& plan, int output,
                            OperationObserver* observer = nullptr);

} // namespace kestrix
