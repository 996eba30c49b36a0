/*
 * Keeps the values of a connection form and turns them into a tested, saved connection. Setters
 * store a changed value, signal it and refresh a cached flag that says whether signing in is
 * possible. When QML has finished the object, begin() copies in the edited connection and the
 * keyring read fills in its credentials through the same setters. signInAndSave() checks the
 * cached flag and passes copies of the values to the static run(), which reaches the editor and
 * the model only through guarded pointers and reports back by the error, the busy flag and
 * saved().
 */
#include "model/ConnectionEditor.h"

#include "api/DashboardServer.h"
#include "async/SharedTask.h"
#include "model/AppModel.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// What the editor says of a failed sign-in test. The client's own texts for a refused sign-in send
// the user to the connection settings, where the editor already is: here they name what to check.
QString signInFailureText(const std::exception_ptr &failure, ServerCredentials::Method method)
{
    // Rethrowing gives access to the type inside the exception pointer. A 401 under the token
    // method names the access token, under the other method the username and password. Other
    // errors, of this type or not, fall through to the general text.
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        if (error.isServer(401) || error.isServer(403)) {
            return method == ServerCredentials::Method::token ? u"Sign-in failed. Check the access token."_s
                                                              : u"Sign-in failed. Check the username and password."_s;
        }
        if (error.is(VoderiError::Kind::webLogin))
            return u"The server answered with a web page, not the Voderi dashboard. Check the server URL."_s;
    } catch (...) { }
    return failureMessage(failure);
}

} // namespace

ConnectionEditor::ConnectionEditor(QObject *parent)
    : QObject(parent)
    , m_connection{QUuid::createUuid(), {}, {}}
{ }

// Without a connection only the model is set, and the id made in the constructor stays.
QCoro::Task<void> ConnectionEditor::begin(AppModel *model, std::optional<ServerConnection> connection)
{
    setModel(model);
    if (!connection)
        co_return;
    m_editedConnectionID = connection->id;
    // The connection is assigned whole, past the setters, so their signals and the refresh of the
    // flag are done by hand.
    m_connection = *connection;
    Q_EMIT nameChanged();
    Q_EMIT serverURLChanged();
    updateCanSignIn();
    co_await readCredentials();
}

QCoro::Task<void> ConnectionEditor::readCredentials()
{
    if (!m_model || !m_editedConnectionID || m_isLoadingCredentials)
        co_return;
    setLoadingCredentials(true);
    // The editor may be destroyed while the keyring is read. After the wait no member is touched
    // until this pointer has been tested, and the store is held as a local.
    const QPointer<ConnectionEditor> self(this);
    const CredentialStore store = m_model->credentialStore();
    const StoredCredentials stored = co_await store.load(*m_editedConnectionID);
    if (!self)
        co_return;
    // Missing credentials leave the empty ones: password, nothing filled in.
    setMethod(stored.credentials.method);
    setUsername(stored.credentials.username);
    setPassword(stored.credentials.password);
    setToken(stored.credentials.token);
    // The exchange keeps the earlier state, so the error is cleared only when a read succeeds
    // after an unreadable one. An error from elsewhere, such as a failed sign-in, stays after an
    // ordinary read.
    const bool wasUnreadable = std::exchange(m_credentialsUnreadable, stored.isUnreadable());
    if (wasUnreadable != m_credentialsUnreadable) {
        Q_EMIT credentialsUnreadableChanged();
        updateCanSignIn();
    }
    if (stored.isUnreadable())
        setError(stored.unreadableReason);
    else if (wasUnreadable)
        setError(std::nullopt);
    setLoadingCredentials(false);
}

void ConnectionEditor::readCredentialsAgain()
{
    runDetached(readCredentials());
}

// Runs once QML has set the initial properties, so the order in which the model and the connection
// id were given does not matter.
void ConnectionEditor::componentComplete()
{
    if (!m_model)
        return;
    std::optional<ServerConnection> edited;
    for (const ServerConnection &connection : m_model->connections()) {
        if (connection.id == m_editedConnectionID)
            edited = connection;
    }
    runDetached(begin(m_model, edited));
}

void ConnectionEditor::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void ConnectionEditor::setName(const QString &name)
{
    if (name == m_connection.name)
        return;
    m_connection.name = name;
    Q_EMIT nameChanged();
    updateCanSignIn();
}

void ConnectionEditor::setServerURL(const QString &serverURL)
{
    if (serverURL == m_connection.serverURL)
        return;
    m_connection.serverURL = serverURL;
    Q_EMIT serverURLChanged();
    updateCanSignIn();
}

void ConnectionEditor::setMethod(ServerCredentials::Method method)
{
    if (method == m_credentials.method)
        return;
    m_credentials.method = method;
    Q_EMIT methodChanged();
    updateCanSignIn();
}

void ConnectionEditor::setUsername(const QString &username)
{
    if (username == m_credentials.username)
        return;
    m_credentials.username = username;
    Q_EMIT usernameChanged();
    updateCanSignIn();
}

void ConnectionEditor::setPassword(const QString &password)
{
    if (password == m_credentials.password)
        return;
    m_credentials.password = password;
    Q_EMIT passwordChanged();
    updateCanSignIn();
}

void ConnectionEditor::setToken(const QString &token)
{
    if (token == m_credentials.token)
        return;
    m_credentials.token = token;
    Q_EMIT tokenChanged();
    updateCanSignIn();
}

// Only the name is trimmed for the test: a name of two spaces fails, a password of two spaces
// passes. Under the token method an empty username does not matter.
bool ConnectionEditor::canSignIn() const
{
    if (m_credentialsUnreadable || m_connection.name.trimmed().isEmpty() || m_connection.serverURL.isEmpty())
        return false;
    if (m_credentials.method == ServerCredentials::Method::token)
        return !m_credentials.token.isEmpty();
    return !m_credentials.username.isEmpty() && !m_credentials.password.isEmpty();
}

// signInAndSave() tests the cached flag, not canSignIn(), so a change to anything canSignIn()
// reads must be followed by this call. It signals only when the answer flips: a second letter in
// the password changes nothing.
void ConnectionEditor::updateCanSignIn()
{
    if (canSignIn() == m_canSignIn)
        return;
    m_canSignIn = canSignIn();
    Q_EMIT canSignInChanged();
}

QCoro::Task<bool> ConnectionEditor::signInAndSave(CancellationToken token)
{
    if (!m_canSignIn || m_isSigningIn || !m_model)
        co_return false;
    setSigningIn(true);
    setError(std::nullopt);
    // The lambda is not a coroutine itself. It calls run(), whose parameters are copied into its
    // own frame, so the work does not depend on the captures. The token it is handed is left
    // unused, and cancelling the wait below does not stop the save.
    const SharedTask<bool> signingIn = SharedTask<bool>::start(
        [editor = QPointer(this), model = m_model, connection = m_connection, credentials = m_credentials](
            CancellationToken) { return run(editor, model, connection, credentials); });
    co_return co_await signingIn.wait(token);
}

void ConnectionEditor::signInAndSave()
{
    // Wraps the bool task in a void one. The task is a parameter rather than a capture, so it
    // lives in the coroutine's frame until it has finished.
    runDetached([](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await task; }(signInAndSave(CancellationToken())));
}

QCoro::Task<bool> ConnectionEditor::run(QPointer<ConnectionEditor> editor, QPointer<AppModel> model,
    ServerConnection connection, ServerCredentials credentials)
{
    // The client signs in with the values as they stand, the name untrimmed.
    const auto client = DashboardServer::create(connection, credentials);
    Attempt<QList<AgentProfile>> profiles = co_await attempt(client->profiles());
    std::exception_ptr failure = profiles.failure;
    QString failureText = failure ? signInFailureText(failure, credentials.method) : QString();
    if (!failure) {
        // Trimmed only after the sign-in succeeded, and shown in the field as it will be saved.
        connection.name = connection.name.trimmed();
        if (editor)
            editor->setName(connection.name);
        if (model) {
            failure
                = (co_await attempt(model->saveConnection(connection, credentials, client, *profiles.value))).failure;
            if (failure)
                failureText = failureMessage(failure);
        }
    }
    // The client belongs to this coroutine until the save succeeds, so it is closed on the way out
    // here. A model that has gone away also ends here, with false but no error text.
    if (failure || !model) {
        client->close();
        if (editor) {
            if (failure)
                editor->setError(failureText);
            editor->setSigningIn(false);
        }
        co_return false;
    }
    // The application model keeps the client.
    if (editor) {
        Q_EMIT editor->saved();
        editor->setSigningIn(false);
    }
    co_return true;
}

void ConnectionEditor::setSigningIn(bool signingIn)
{
    if (signingIn == m_isSigningIn)
        return;
    m_isSigningIn = signingIn;
    Q_EMIT isSigningInChanged();
}

void ConnectionEditor::setLoadingCredentials(bool loading)
{
    if (loading == m_isLoadingCredentials)
        return;
    m_isLoadingCredentials = loading;
    Q_EMIT isLoadingCredentialsChanged();
}

void ConnectionEditor::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

QString ConnectionEditor::connectionIDText() const
{
    return m_editedConnectionID ? uuidText(*m_editedConnectionID) : QString();
}

// Text that does not parse as an id leaves none, as for a new connection. Setting the id reads
// nothing by itself; that is left to componentComplete() or readCredentialsAgain().
void ConnectionEditor::setConnectionIDText(const QString &connectionID)
{
    const std::optional<QUuid> id = parseUuidText(connectionID);
    if (id == m_editedConnectionID)
        return;
    m_editedConnectionID = id;
    Q_EMIT connectionIDChanged();
}

// An unknown text is ignored and the current method stays, without a signal.
void ConnectionEditor::setMethodText(const QString &method)
{
    if (const auto parsed = ServerCredentials::methodFromText(method))
        setMethod(*parsed);
}

QVariant ConnectionEditor::errorValue() const
{
    return optionalTextVariant(m_error);
}
