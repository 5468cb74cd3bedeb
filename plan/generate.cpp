#include "plan/generate.h"
