#pragma once

// Departments, customers, staff with their rights and the password change: the main
// window's commands and the record editors that the lookups' "新增" opens.
void RegisterOrganisation();
