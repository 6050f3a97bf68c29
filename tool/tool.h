#pragma once
// tool/tool.h: the configuration tester: driver, agent configuration file, console prompts.

#include "tool/agent_config.h"
#include "tool/prompts.h"
#include "tool/driver.h"
