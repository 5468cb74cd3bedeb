#include "plan/problem.h"
