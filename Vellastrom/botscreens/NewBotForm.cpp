/*
 * Holds the new-bot form's values and runs the creation as a coroutine. Setters store and signal
 * only a real change, and those of the name and the server also renew the cached validity that
 * create() tests before it starts. The form may be edited or destroyed while create() waits for
 * the server, so it works on copies taken beforehand and checks a guarded pointer after each wait.
 */
#include "botscreens/NewBotForm.h"

#include "botscreens/NewBotName.h"
#include "model/ServerWorkspace.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"

using namespace Qt::StringLiterals;

NewBotForm::NewBotForm(QObject *parent)
    : QObject(parent)
{ }

NewBotForm::~NewBotForm()
{
    disconnect(m_profilesConnection);
}

void NewBotForm::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnect(m_profilesConnection);
    m_server = server;
    if (m_server)
        m_profilesConnection = connect(m_server, &ServerWorkspace::profilesChanged, this, &NewBotForm::updateProfiles);
    Q_EMIT serverChanged();
    updateProfiles();
}

void NewBotForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    updateValidity();
}

void NewBotForm::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void NewBotForm::setTemplateID(const QString &templateID)
{
    if (templateID == m_templateID)
        return;
    m_templateID = templateID;
    Q_EMIT templateIDChanged();
    // The index is derived from the id, so it changes along with it. updateProfiles() signals it
    // too, as the same id can move to another row when the bots change.
    Q_EMIT templateIndexChanged();
}

QVariantList NewBotForm::templateOptions() const
{
    QVariantList options{QVariantMap{{u"text"_s, u"Start fresh"_s}, {u"value"_s, QString()}}};
    if (m_server) {
        for (const AgentProfile &profile : m_server->profiles())
            options.append(QVariantMap{{u"text"_s, profile.name}, {u"value"_s, profile.id}});
    }
    return options;
}

int NewBotForm::templateIndex() const
{
    if (m_templateID.isEmpty())
        return 0;
    if (m_server) {
        const QList<AgentProfile> profiles = m_server->profiles();
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            // Row 0 is the fresh start, so bots sit one row lower than in the profiles: the second
            // bot has i = 1 and index 2.
            if (profiles.at(i).id == m_templateID)
                return int(i) + 1;
        }
    }
    // The id itself is kept, so the choice comes back if the server lists that bot again.
    return -1;
}

void NewBotForm::updateProfiles()
{
    Q_EMIT templateOptionsChanged();
    Q_EMIT templateIndexChanged();
    updateValidity();
}

bool NewBotForm::isValid() const
{
    return m_valid;
}

void NewBotForm::updateValidity()
{
    // Without a server no name is valid, and the test comes first so that profiles() is not called
    // on a null pointer.
    const bool valid = m_server && NewBotName::isValid(m_name, m_server->profiles());
    if (valid == m_valid)
        return;
    m_valid = valid;
    Q_EMIT isValidChanged();
}

QCoro::Task<void> NewBotForm::create()
{
    // m_creating turns away a second call while one is in flight. The server is tested again
    // because its QPointer empties itself when the server is destroyed, which does not renew
    // m_valid.
    if (!m_valid || m_creating || !m_server)
        co_return;
    const QPointer<NewBotForm> self(this);
    const QPointer<ServerWorkspace> server = m_server;
    const QString name = NewBotName::normalized(m_name);
    const QString description = m_description;
    const std::optional<QString> copied = m_templateID.isEmpty() ? std::nullopt : std::optional(m_templateID);
    setCreating(true);
    setError(std::nullopt);
    // A failure comes back as a value, which lets the path below await the refresh; C++ does not
    // allow co_await inside a catch block.
    Attempt<AgentProfile> made = co_await attempt(server->createBot(name, description, copied));
    // Once the form is gone its members must not be touched, so the outcome is dropped.
    if (!self)
        co_return;
    if (!made.failure) {
        // The bot is set before creating turns false, so that whoever reacts to the end of the
        // creation already finds it.
        setCreated(std::move(made.value));
        setCreating(false);
        co_return;
    }
    // The server's bots as they are now, without touching the server's own error.
    if (server)
        co_await server->refreshProfiles(true, CancellationToken());
    // The refresh was a second wait, during which the form may also have gone.
    if (!self)
        co_return;
    setError(failureMessage(made.failure));
    setCreating(false);
}

void NewBotForm::startCreating()
{
    // A call from QML does not await the task, so it runs on its own and its outcome shows through
    // creating, error and created.
    runDetached(create());
}

void NewBotForm::clearCreated()
{
    setCreated(std::nullopt);
}

void NewBotForm::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    Q_EMIT creatingChanged();
}

void NewBotForm::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void NewBotForm::setCreated(std::optional<AgentProfile> created)
{
    if (created == m_created)
        return;
    m_created = std::move(created);
    Q_EMIT createdChanged();
}

QVariant NewBotForm::errorValue() const
{
    return optionalTextVariant(m_error);
}

QVariant NewBotForm::createdValue() const
{
    // A null pointer reaches QML as null, whereas an empty QVariant would arrive as undefined.
    if (!m_created)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{u"profileID"_s, m_created->id}, {u"name"_s, m_created->name}};
}
