/*
 * Validates, searches, then walks parent links from the node aStar returns; the walk stops only at
 * a node with isStart set.
 */
#include "app/driver.h"

#include <iostream>
#include <string>

#include "model/line_output.h"
#include "search/astar.h"

int solveAndReport(ANode *start, ANode *goal) {
  if (!start->isValid()) {
    std::cerr << "invalid start" << std::endl;
    return kInvalidProblemStatus;
  }
  if (!goal->isValid()) {
    std::cerr << "invalid end" << std::endl;
    return kInvalidProblemStatus;
  }
  start->print();
  goal->print();
  writeLine("Starting A*");

  const ANode *node = aStar(start, goal);
  if (node == nullptr) {
    writeLine("No solution found!");
    return 0;
  }
  // Counts nodes, not moves: a path of 5 moves gives 6, the start included.
  int lines = 0;
  while (true) {
    node->print();
    ++lines;
    if (node->isStart) break;
    node = node->parent;
  }
  writeLine("Lines: " + std::to_string(lines));
  return 0;
}
