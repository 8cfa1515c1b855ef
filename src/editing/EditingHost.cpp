/*
 * Looks the host up anew on each call, so replacing it takes effect at once.
 */
#include "editing/EditingHost.h"

#include "editing/EditingServices.h"

EditingHost& EditHost()
{
    static EditingHost none;
    EditingHost* host = editing::Services().host;
    return host ? *host : none;
}
