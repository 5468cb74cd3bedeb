#include "plan/check.h"
