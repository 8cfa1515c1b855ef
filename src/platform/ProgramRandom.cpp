/*
 * Keeps one generator state of four words, seeded from the clock on first use; each public call
 * takes the one mutex before touching it, since the helpers take no lock themselves.
 */
#include "platform/ProgramRandom.h"

#include <chrono>
#include <cstring>
#include <mutex>

namespace program_random {
namespace {

// xoshiro256** for the draws; splitmix64 spreads a seed or a mixed value over the
// four words, so nearby values give unrelated sequences.
struct State {
    uint64_t s[4];
};

uint64_t splitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Four successive splitMix results are always distinct, so a filled state is never all zero.
void fill(State& st, uint64_t seed)
{
    for (uint64_t& w : st.s)
        w = splitMix(seed);
}

// k must be 1 to 63: 0 would shift by 64, which is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t step(State& st)
{
    uint64_t* s = st.s;
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

State& state()
{
    static State st = [] {
        State s{};
        fill(s, uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
        return s;
    }();
    return st;
}

void mixBits(uint64_t v)
{
    State& st = state();
    uint64_t x = v;
    for (uint64_t& w : st.s)
        w ^= splitMix(x);
    // All-zero state would draw zeros for ever.
    if ((st.s[0] | st.s[1] | st.s[2] | st.s[3]) == 0)
        fill(st, v);
    // A draw's result comes from s[1] alone; this step first blends s[0] and s[2] into it.
    step(st);
}

} // namespace

double Next()
{
    std::lock_guard<std::mutex> g(lock());
    // The top 53 bits fit a double exactly, so the largest draw is 1 - 2^-53, never rounded up to
    // 1.
    return double(step(state()) >> 11) * 0x1.0p-53;
}

void Mix(double value)
{
    if (value == 0)
        value = 0; // -0 and +0 mix alike
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::lock_guard<std::mutex> g(lock());
    mixBits(bits);
}

void MixClock()
{
    const uint64_t t = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    std::lock_guard<std::mutex> g(lock());
    mixBits(t);
}

void Seed(uint64_t seed)
{
    std::lock_guard<std::mutex> g(lock());
    // On first use state() seeds from the clock, and this overwrites it.
    fill(state(), seed);
}

} // namespace program_random
