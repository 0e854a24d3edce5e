// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The questions a chop asks before it writes anything: a very large number
// of pieces, and files of the destination it would replace or delete. "No"
// (the default) ends the click with nothing written.
#include <cstdint>

class QWidget;

namespace kestrix {

struct ChopPlan;
struct ChopRequest;

// More pieces than this are confirmed first: a size typed too small makes
// tens of thousands of files at once.
inline constexpr std::int64_t kPiecesWithoutAsking = 1000;

// True when the plan makes at most kPiecesWithoutAsking pieces, or the user
// says "Yes" to the count and the folder.
bool confirmPieceCount(QWidget* parent, const ChopRequest& request, const ChopPlan& plan);

// True when the plan replaces and deletes nothing, or the user says "Yes"
// to the files listed (the first few names of each kind, and how many).
// "Yes" means the older pieces past the new last one go as well, so the
// request should then carry the consent to the plan's files.
bool confirmReplacing(QWidget* parent, const ChopRequest& request, const ChopPlan& plan);

// True when the plan found an interrupted chop of this request and the user
// says "Yes" to continuing it; "Start over" starts over.
bool confirmResume(QWidget* parent, const ChopPlan& plan);

} // namespace kestrix
