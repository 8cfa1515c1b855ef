#pragma once
// The " Play Speed / Tempo" tool window: forward and reverse play speed.
