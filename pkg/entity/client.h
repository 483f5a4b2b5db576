// The entity client: the entry point of the entity layer over one driver,
// with the migration entry, the four per-entity clients and the start of
// transactions. Clients are held through std::shared_ptr.
#pragma once

#include <memory>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/migrate/schema.h"
#include "pkg/entity/typed_clients.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"

namespace vantrel::entity {

class Tx;

// The per-entity clients (BaseTime, Chunk, Measurement, Sequence) are the
// members that EntityClients derives from the entity list.
class Client : public std::enable_shared_from_this<Client>, public EntityClients<Entities> {
 public:
  // A client over the configuration as it is (a transaction's or a change
  // set's); NewClient makes the configuration first.
  explicit Client(entity::config c);

  // A new transaction; a client whose driver is a transaction driver
  // refuses with kErrTxStarted.
  Result<std::shared_ptr<entity::Tx>> Tx(const Context& ctx);
  // The same with the driver's transaction options; its refusal of a nested
  // transaction is a new error each time.
  Result<std::shared_ptr<entity::Tx>> BeginTx(const Context& ctx, const sqlrt::TxOptions& opts);
  // A client whose driver logs every statement through the log function;
  // this client itself when its debug flag is on.
  std::shared_ptr<entity::Client> Debug();
  // Closes the driver and returns its error.
  Error Close();
  // Appends to the lists of every entity.
  void Use(const std::vector<Hook>& hs);
  void Intercept(const std::vector<Interceptor>& is);
  // Runs the change set through the per-entity client of its entity; a
  // change set of no entity of this layer gives "entity: unknown mutation
  // type %T".
  Result<Value> Mutate(const Context& ctx, Mutation& m);

  entity::config config;
  std::shared_ptr<migrate::Schema> Schema;
};

// A client made from the options (entity::Driver(...)): a plain line
// printer as log function, new empty hook and interceptor lists; with the
// debug flag on after the options the driver is wrapped in the debug driver.
std::shared_ptr<Client> NewClient(const std::vector<Option>& options = {});

}  // namespace vantrel::entity
