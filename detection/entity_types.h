#pragma once

// The entity types: each type's key, the words the program shows for it (the
// entity tree's type column, the report's counts, the options window's check
// box) and its place among the detection options. One table that every label
// and the options file's defaults read.

#include <QString>
#include <QStringList>

#include <vector>

namespace celanto {

// The pattern types, in the pattern catalogue's order.
inline const QString TYPE_CODICE_FISCALE = QStringLiteral("codice_fiscale");
inline const QString TYPE_PARTITA_IVA = QStringLiteral("partita_iva");
inline const QString TYPE_EMAIL = QStringLiteral("email");
inline const QString TYPE_TELEFONO = QStringLiteral("telefono");
inline const QString TYPE_SITO_WEB = QStringLiteral("sito_web");
inline const QString TYPE_NUMERO_RUOLO = QStringLiteral("numero_ruolo");
inline const QString TYPE_NUMERO_REA = QStringLiteral("numero_rea");
inline const QString TYPE_IBAN = QStringLiteral("iban");
inline const QString TYPE_CAP = QStringLiteral("cap");
inline const QString TYPE_NUMERO_REPERTORIO = QStringLiteral("numero_repertorio");
inline const QString TYPE_DATA_IL_GIORNO = QStringLiteral("data_il_giorno");
inline const QString TYPE_NOME_PROPRIO = QStringLiteral("nome_proprio");

// The dictionary types.
inline const QString TYPE_NOME_DIZIONARIO = QStringLiteral("nome_dizionario");
inline const QString TYPE_COGNOME_DIZIONARIO = QStringLiteral("cognome_dizionario");
inline const QString TYPE_AZIENDA_DIZIONARIO = QStringLiteral("azienda_dizionario");

// The option that switches the extended detection layer; absent means on.
inline const QString OPTION_RILEVAMENTO_ESTESO = QStringLiteral("rilevamento_esteso");
// Dates of birth and street addresses, found only by the extended layer.
inline const QString TYPE_DATA_NASCITA = QStringLiteral("data_nascita");
inline const QString TYPE_INDIRIZZO = QStringLiteral("indirizzo");
// Whole names of people, and companies named by their legal form.
inline const QString TYPE_PERSONA = QStringLiteral("persona");
inline const QString TYPE_AZIENDA = QStringLiteral("azienda");

// The type of the finds of the user's blacklist entries. Not one of the
// detection options: an entry the user listed is always looked for.
inline const QString TYPE_BLACKLIST = QStringLiteral("blacklist");
// The default type of an entity the user adds by hand.
inline const QString TYPE_CUSTOM = QStringLiteral("custom");

// The report's label of a type it does not know: entities the user typed in.
inline const QString MANUAL_ENTITIES_LABEL = QStringLiteral("Entità manuali");

enum class EntityGroup {
    Pattern,     // found by the pattern catalogue
    Dictionary,  // found by a names or companies dictionary
    Extended,    // found only by the extended detection layer
    Switch,      // no type: the option that switches the extended layer
    Other,       // the blacklist's and the user's own
};

struct EntityTypeInfo {
    QString key;  // the entity's type, also its option key
    EntityGroup group = EntityGroup::Other;
    // Singular, for the entity tree and the manual-entity window; empty: the
    // key itself.
    QString tree_label;
    // Plural, for the report's counts; empty: MANUAL_ENTITIES_LABEL.
    QString report_label;
    // Whether the options window has a check box for it, and the box's label
    // where it is not the tree label. A dictionary's holds %1 for its size.
    bool has_option = false;
    QString option_label;
    // Written as on by the options file's defaults. An option with a box
    // that is not among them is absent from a new file, which counts as on.
    bool stored_default = false;
    // A dictionary's size in words: one entry, many entries.
    QString entry_one;
    QString entry_many;
};

// Every type, in the order of the options window within each group.
const std::vector<EntityTypeInfo>& entity_types();
// The type's row; nullptr for a key the table does not hold.
const EntityTypeInfo* entity_type_info(const QString& key);
// The keys of one group, in table order.
QStringList entity_type_keys(EntityGroup group);
// The options the options file's defaults write as on, in table order.
QStringList stored_default_options();

// The entity tree's label: the key itself for an unknown type.
QString tree_label(const QString& key);
// The report's label: also for the short keys older entity sets carry;
// MANUAL_ENTITIES_LABEL for an unknown type.
QString report_label(const QString& key);
// The check box's label for an option with a box (%1 in a dictionary's);
// empty for any other key.
QString option_box_label(const QString& key);

}  // namespace celanto
