#pragma once
// The project's class library (core): strings, collections, run-time class
// information, exceptions and module handles. Include this one header.
#include "classlib/core/ClAfx.h"
#include "classlib/core/ClArray.h"
#include "classlib/core/ClException.h"
#include "classlib/core/ClList.h"
#include "classlib/core/ClMap.h"
#include "classlib/core/ClObject.h"
#include "classlib/core/ClString.h"
