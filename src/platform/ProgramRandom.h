#pragma once
// The one pseudo-random generator the whole program draws from (echo, reverb, the
// old bookmark reader, the generators). Draws are uniform in [0, 1). Commands
// re-seed it by mixing a value into the state, so one call's draws follow from its
// parameters; tests set the whole state for a known sequence. Calls are serialised
// with a lock, so two engine threads may draw, though then the order between them
// is theirs.

#include <cstdint>

namespace program_random {

// The next draw, uniform in [0, 1), a multiple of 2^-53.
double Next();
// Mixes value into the present state (the same state and value give the same draws).
void Mix(double value);
// Mixes the clock into the state.
void MixClock();
// Sets the whole state from seed, forgetting every earlier draw and mix.
void Seed(uint64_t seed);

} // namespace program_random
