#pragma once
// After a chop: older pieces of the same name that an earlier, longer chop
// left in the folder, where a join would take them for part of the new set.
// The user is asked whether to delete them ("No" is the default); kept ones
// are explained by what a join of the new set will make of them.
class QWidget;

namespace kestrix {

struct ChopRequest;
struct ChopResult;

// Asks only when there are such pieces; "Yes" deletes exactly those.
// Throws FileError when the folder cannot be read or a piece not deleted.
void offerToDeleteStalePieces(QWidget* parent, const ChopRequest& request, const ChopResult& result);

} // namespace kestrix
