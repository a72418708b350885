#include "exact/reference.h"
