#include "internal/version/version.h"
