#include "browser/listing/listing_pattern.h"
