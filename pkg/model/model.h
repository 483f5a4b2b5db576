// The store interfaces in one include.
#pragma once

#include "pkg/model/database.h"
#include "pkg/model/repository.h"
