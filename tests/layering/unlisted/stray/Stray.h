#pragma once

// A folder no layer names: it would silently stay out of the build.
