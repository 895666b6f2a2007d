// The HTTP side of undra-server: routes, the token check, streaming, logging.
//
// Called by main once everything is read. The only file that knows the HTTP
// library; handlers of the other files get plain texts and give an Ответ.
// Must not miss: the token is checked before routing and again before an
// upload's body is accepted (Expect: 100-continue), every refusal is 401 with
// nothing else in it, and no log line carries a header.
#pragma once

#include <string>

#include "server/options.h"
#include "server/root.h"

namespace сервер {

// Serves until SIGTERM or SIGINT; the exit code (0 after a signal, 1 when
// the address cannot be taken or the certificate not loaded).
int обслуживать(const Параметры& параметры, const Корень& корень, const Надзор_токена& токен);

}  // namespace сервер
