#include "pkg/entity/client.h"

#include <cstdio>
#include <optional>
#include <string>

#include "pkg/entity/errors.h"
#include "pkg/entity/schema_registration.h"
#include "pkg/entity/tx.h"
#include "platform/sql/logging_driver.h"

namespace vantrel::entity {
namespace {

// The plain line printer: one line on standard error per call.
void PrintLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool IsTxDriver(const std::shared_ptr<sqlrt::Driver>& d) { return dynamic_cast<const txDriver*>(d.get()) != nullptr; }

sqlrt::LogFunc DebugLog(const config& c) {
  return [log = c.log](std::string_view line) {
    if (log) log(line);
  };
}

Result<std::shared_ptr<entity::Tx>> Begin(const Context& ctx, const config& c, Result<std::shared_ptr<txDriver>> tx) {
  if (!tx) return Fail(Errorf("{}starting a transaction: {}", kErrorPrefix, tx.error()));
  config cfg = c;
  cfg.driver = std::move(*tx);
  return std::make_shared<entity::Tx>(ctx, std::move(cfg));
}

}  // namespace

Option Driver(std::shared_ptr<sqlrt::Driver> driver) {
  return [driver = std::move(driver)](config& c) { c.driver = driver; };
}

Client::Client(entity::config c)
    : EntityClients(c), config(std::move(c)), Schema(std::make_shared<migrate::Schema>(config.driver)) {
  RegisterSchemaValues();
}

std::shared_ptr<Client> NewClient(const std::vector<Option>& options) {
  config c;
  c.log = &PrintLine;
  c.hooks = std::make_shared<hooks>();
  c.inters = std::make_shared<inters>();
  for (const Option& o : options) o(c);
  if (c.debug) c.driver = sqlrt::NewLoggingDriver(c.driver, DebugLog(c));
  return std::make_shared<Client>(std::move(c));
}

Result<std::shared_ptr<entity::Tx>> Client::Tx(const Context& ctx) {
  if (IsTxDriver(config.driver)) return Fail(kErrTxStarted);
  return Begin(ctx, config, newTx(ctx, config.driver));
}

Result<std::shared_ptr<entity::Tx>> Client::BeginTx(const Context& ctx, const sqlrt::TxOptions& opts) {
  if (IsTxDriver(config.driver)) {
    return Fail(Error::New(kErrTxStarted.Message()));
  }
  Result<std::shared_ptr<txDriver>> tx;
  if (Result<std::shared_ptr<sqlrt::Tx>> t = config.driver->BeginTx(ctx, opts)) {
    tx = std::make_shared<txDriver>(config.driver, std::move(*t));
  } else {
    tx = Fail(t.error());
  }
  return Begin(ctx, config, std::move(tx));
}

std::shared_ptr<entity::Client> Client::Debug() {
  if (config.debug) return shared_from_this();
  entity::config c = config;
  c.driver = sqlrt::NewLoggingDriver(c.driver, DebugLog(c));
  return std::make_shared<entity::Client>(std::move(c));
}

Error Client::Close() { return config.driver->Close(); }

void Client::Use(const std::vector<Hook>& hs) {
  ForEachEntity([&]<class E>() { EntityClientOf<typename E::Traits>(*this).Use(hs); });
}

void Client::Intercept(const std::vector<Interceptor>& is) {
  ForEachEntity([&]<class E>() { EntityClientOf<typename E::Traits>(*this).Intercept(is); });
}

Result<Value> Client::Mutate(const Context& ctx, Mutation& m) {
  std::optional<Result<Value>> out;
  ForEachEntity([&]<class E>() {
    using Traits = typename E::Traits;
    auto* typed = dynamic_cast<typename Traits::Mutation*>(&m);
    if (out || typed == nullptr) return;
    // Borrowed for the one call: the shared pointer owns nothing.
    out = EntityClientOf<Traits>(*this).mutate(
        ctx, std::shared_ptr<typename Traits::Mutation>(std::shared_ptr<typename Traits::Mutation>(), typed));
  });
  if (out) return std::move(*out);
  return Fail(Errorf("{}unknown mutation type {}", kErrorPrefix, MutationTypeName(m)));
}

}  // namespace vantrel::entity
