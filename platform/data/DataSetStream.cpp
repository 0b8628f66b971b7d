#include "DataSetStream.h"
