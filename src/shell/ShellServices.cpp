#include "shell/ShellServices.h"

namespace shell {
ShellServices& Services()
{
    static ShellServices services;
    return services;
}
} // namespace shell
