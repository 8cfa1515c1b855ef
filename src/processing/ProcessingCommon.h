#pragma once
// What the volume, transform, format and generate engines share.
