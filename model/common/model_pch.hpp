// The headers nearly every model source includes, precompiled once per model
// library and thread build: parsing them (the method protocol and the
// structure vocabulary behind model/inventory/steps.hpp above all) was about
// two thirds of a model object's compile time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"
