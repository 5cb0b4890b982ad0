// The display mode, chosen by the A and L keys: false shows air-fuel ratio, true lambda.
#pragma once

extern bool LambdaMode;
