// proveNoPlan: cheap tests that prove a problem has no plan, before any
// search.
//
// Each test is sound: when it returns a proof, no sequence of moves (one
// unpinned item at a time, into another bin that stays within capacity)
// leads from the start to an assignment where every item is where it may
// end. When none applies the result is nullopt, which proves nothing: the
// search must decide. The work is O(D * (n log n + m)) for n items, m bins
// and D dimensions.
//
// An item "must move" when it is unpinned and may not end in its start bin.
// Proofs are tried in the order of ProofKind, items from the lowest up,
// dimensions from the lowest up; the first that holds is returned, so the
// same problem always gives the same proof. Every proof is about one item
// that must move (`item`, in `bin` at the start), one dimension
// (`dimension`) and two amounts: the item's size there (`needed`) and a
// bound on the room it could ever find (`available`, always < needed).
// Per kind:
//   kFreeRoom      available: the free room of all bins together, which is
//                  the same in every assignment; a bin receiving the item
//                  can never have more free than that. otherBin is -1.
//   kFitsNowhere   no other bin has room for the item in `dimension` even
//                  with every unpinned item gone from it. otherBin: the other
//                  bin with the most room (lowest number among equals);
//                  available: its capacity less its pinned items' sizes.
//   kClosedOff     the item is one of a set of items that can never move:
//                  each of them needs, in some dimension, more room than any
//                  bin other than its own can ever have while the set stays
//                  put (its capacity less the set's items in it, and never
//                  more than the free room of all bins together). otherBin
//                  and available: as for kFitsNowhere, with "the items that
//                  never move" for "pinned items". stuck: every item that
//                  must move and never can, ascending (`item` first);
//                  immovable: how many unpinned items never move, the stuck
//                  ones included.
//   kNoRoomInGoal  the item can move, but no bin it may end in ever has room
//                  for it beside the items that never move. otherBin: the
//                  first bin it may end in, `dimension` the first where that
//                  bin lacks room, available: the bin's capacity less the
//                  items that never move there; immovable as for kClosedOff.
//                  With one target bin per item this needs a target over
//                  capacity, which input readers reject already.
// stuck is empty and immovable 0 where not stated.
//
// The problem must pass structuralError; a start over capacity gives nullopt
// (the arithmetic of free room holds only within capacity). The target need
// not be within capacity.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "plan/problem.h"

namespace plan {

enum class ProofKind { kFreeRoom, kFitsNowhere, kClosedOff, kNoRoomInGoal };

struct NoPlanProof {
  ProofKind kind = ProofKind::kFreeRoom;
  int32_t item = -1;
  int32_t bin = -1;
  int32_t otherBin = -1;
  int32_t dimension = -1;
  Load needed = 0;
  Load available = 0;
  std::vector<int32_t> stuck;
  int32_t immovable = 0;
};

std::optional<NoPlanProof> proveNoPlan(const Problem &problem);

// The items that can never move, found as kClosedOff finds them: 1 for every
// pinned item, and for every item of the largest set whose items each need,
// in some dimension, more room than any bin other than their own can ever
// have while the set stays put. Items with 0 may or may not be able to move.
// A problem that fails structuralError gives an empty vector, and a start
// over capacity the pinned items only.
std::vector<uint8_t> neverMovingItems(const Problem &problem);

}  // namespace plan
