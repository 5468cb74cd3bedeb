// The search: weighted A* from a start assignment to a goal assignment.
//
// Nodes are ordered by f = 2g + 4h, h being the number of misplaced items.
// The process-wide containers below hold non-owning node pointers:
//   openList      nodes waiting for expansion, by f
//   openIndex     the same nodes, by assignment, for membership tests
//   closedSet     every expanded node, by assignment
//   nodeRegistry  every node that successors has created, by assignment
// A node is in openList exactly when it is in openIndex. The start node is
// queued but never registered. openIndex and closedSet are NodeSets over the
// registry: their entries of registered nodes are marks on the nodes. Every 1000 expansions, and
// once when the goal is found, a progress line reports the expansion count and both sizes.
#pragma once

#include "model/anode.h"
#include "model/multi_index.h"
#include "search/node_set.h"
#include "search/priority_queue.h"

extern PriorityQueue<ANode *, unsigned int> openList;
extern MultiIndex nodeRegistry;
extern NodeSet openIndex;
extern NodeSet closedSet;

// The first popped node whose assignment equals goal's, or nullptr once the
// open list runs empty. Follow `parent` from it to reach the start node.
ANode *aStar(ANode *start, const ANode *goal);

// Relaxes every successor of `current` against the closed set and open list.
void expand(ANode *current, const ANode *goal);

// Removes the front node of openList from openList and openIndex.
ANode *popBest();

bool isInOpen(const ANode *node);
void addToOpenIndex(ANode *node);
void removeFromOpenIndex(const ANode *node);

// Empties all four containers so that another search can run in this
// process. The program itself runs one search and never calls this.
void resetSearchState();
